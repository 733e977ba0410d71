// The window layer's numbers, named as the windows they stand for name
// them: the dialog results and the unaddressed control, window messages,
// window-menu commands and flags, and the notification-area icon's
// operations and fields. The numbers are those of the originals; keep them.
#pragma once

#include <cstdint>

// Dialog results and control ids every dialog shares.
inline constexpr int IDOK = 1; // the default button of a dialog; Enter
inline constexpr int IDCANCEL = 2; // Escape and the close box
inline constexpr int IDC_STATIC = -1; // a control nobody addresses

// Window messages.
inline constexpr unsigned WM_SIZE = 0x0005; // wParam: a SIZE_ kind; lParam: width, height
inline constexpr unsigned WM_SYSCOMMAND = 0x0112; // wParam: an SC_ command or a window's own menu id
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203; // the second press of a double click
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_USER = 0x0400; // first number a window may give a message of its own

// Kinds of WM_SIZE.
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;

// Window-menu commands and item flags.
inline constexpr unsigned SC_SIZE = 0xF000;
inline constexpr unsigned SC_MOVE = 0xF010;
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_MAXIMIZE = 0xF030;
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_RESTORE = 0xF120;

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002; // shown like MF_GRAYED: Qt draws every disabled item gray
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// The notification-area icon.
inline constexpr unsigned NIM_ADD = 0;
inline constexpr unsigned NIM_DELETE = 2;

inline constexpr std::uint32_t NIF_MESSAGE = 0x1; // uCallbackMessage counts
inline constexpr std::uint32_t NIF_ICON = 0x2; // hIcon counts
inline constexpr std::uint32_t NIF_TIP = 0x4; // szTip counts

// The record's size in its original 32-bit layout; the only size accepted.
inline constexpr std::uint32_t NOTIFYICONDATA_V1_SIZE = 88;
