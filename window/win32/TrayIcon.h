// The window's icon in the notification area: added when the window goes
// to the tray, removed when it comes back, and added again when the shell
// starts anew (Explorer's restart sends every top-level window the
// registered message "TaskbarCreated", and the icons it had are gone).
#pragma once

#include "window/win32/WinApi.h"

#include <string>

class TrayIcon {
public:
    // The icon of window, reported to it with callbackMessage (lParam: the
    // mouse message over the icon); tip in UTF-8, cut to what the record
    // holds.
    TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::string &tip);
    // The icon goes with its object.
    ~TrayIcon();
    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    // Hands the icon to the shell; whether the shell took it.
    bool Add();
    // Takes it back; whether the shell had it.
    bool Remove();
    bool IsShown() const { return m_bShown; }

    // Minimize to the tray: the icon, then the window hidden. When the
    // shell refuses the icon the window stays as it is, so that it is
    // never hidden with nothing to bring it back.
    bool MinimizeToTray();
    // The window shown, restored from its minimized state and brought to
    // the foreground; the icon removed.
    void Restore();

    // For the window's procedure: the callback message restores the
    // window on the left button's release and ignores every other mouse
    // message; "TaskbarCreated" adds the icon again while it is shown.
    // Whether the message was one of the two.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    NOTIFYICONDATAW m_nid {};
    UINT m_nTaskbarCreated;
    bool m_bShown = false;
};
