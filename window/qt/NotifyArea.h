// The notification-area icon as a record and one call: the window fills a
// NOTIFYICONDATA and hands it to Shell_NotifyIcon with NIM_ADD or NIM_DELETE.
//
// While the icon is there, every mouse action over it reaches the window as
// the record's uCallbackMessage, with wParam the icon's uID and lParam the
// mouse message: a left click as WM_LBUTTONDOWN then WM_LBUTTONUP, a double
// click as WM_LBUTTONDBLCLK then WM_LBUTTONUP, the right and middle buttons
// and moves as their own messages. Messages are posted; those still queued
// when the icon is deleted are dropped, so nothing arrives from a removed
// icon. The icon shows no context menu.
#pragma once

#include "window/WinConstants.h"

#include <QIcon>

#include <cstdint>

class QWidget;
class NotifyAreaHost;

struct NOTIFYICONDATA {
    std::uint32_t cbSize = 0;
    QWidget *hWnd = nullptr; // the window that gets uCallbackMessage
    std::uint32_t uID = 0; // with hWnd, names the icon
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    QIcon hIcon;
    char szTip[64] = {}; // NUL-terminated; 8-bit text in the locale's encoding
};

// NIM_ADD puts the icon into the notification area: it needs NIF_ICON and an
// icon, and fails when hWnd already has an icon with that uID. NIM_DELETE
// takes it away. Returns whether the desktop did it.
bool Shell_NotifyIcon(unsigned message, const NOTIFYICONDATA *data);

// Where icons go from now on; null means the desktop's own area. Returns the
// previous host (null for the desktop's). Icons already added stay where
// they are until deleted.
NotifyAreaHost *SetNotifyAreaHost(NotifyAreaHost *host);
// Where icons go now: the host set, or the desktop's own area.
NotifyAreaHost &CurrentNotifyArea();
