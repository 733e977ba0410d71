#include "window/win32/TrayIcon.h"

#include "files/win32/WideNames.h"

#include <algorithm>
#include <iterator>

TrayIcon::TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::string &tip)
    : m_nTaskbarCreated(RegisterWindowMessageW(L"TaskbarCreated"))
{
    m_nid.cbSize = sizeof m_nid;
    m_nid.hWnd = window;
    m_nid.uID = id;
    m_nid.uCallbackMessage = callbackMessage;
    m_nid.hIcon = icon;
    const std::wstring wide = WideName(tip);
    // Cut before a pair's second half rather than leave its first alone.
    std::size_t length = std::min(wide.size(), std::size(m_nid.szTip) - 1);
    if (length > 0 && length < wide.size() && IS_HIGH_SURROGATE(wide[length - 1]))
        --length;
    std::copy_n(wide.begin(), length, m_nid.szTip);
}

TrayIcon::~TrayIcon()
{
    if (m_bShown)
        Remove();
}

bool TrayIcon::Add()
{
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_bShown = Shell_NotifyIconW(NIM_ADD, &m_nid) != FALSE;
    return m_bShown;
}

bool TrayIcon::Remove()
{
    m_nid.uFlags = 0;
    m_bShown = false;
    return Shell_NotifyIconW(NIM_DELETE, &m_nid) != FALSE;
}

bool TrayIcon::MinimizeToTray()
{
    if (!m_bShown && !Add())
        return false;
    ShowWindow(m_nid.hWnd, SW_HIDE);
    return true;
}

void TrayIcon::Restore()
{
    ShowWindow(m_nid.hWnd, SW_SHOW);
    if (m_bShown)
        Remove();
    if (IsIconic(m_nid.hWnd))
        SendMessageW(m_nid.hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(m_nid.hWnd);
}

bool TrayIcon::HandleMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == m_nid.uCallbackMessage) {
        if (LOWORD(lParam) == WM_LBUTTONUP && m_bShown)
            Restore();
        return true;
    }
    if (message == m_nTaskbarCreated && m_nTaskbarCreated != 0) {
        if (m_bShown)
            Add();
        return true;
    }
    return false;
}
