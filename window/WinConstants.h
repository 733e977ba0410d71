// The window layer's numbers, named as the windows they stand for name
// them: the dialog results and the unaddressed control, the kinds of size
// change, window-menu commands and flags, and ShowWindow's commands. The
// numbers are those of the originals, which a Win32 backend passes on as
// they are; keep them.
#pragma once

inline constexpr int IDC_STATIC = -1; // a control nobody addresses

// Where <windows.h> came first (a Win32 backend's files), its own names
// for the same numbers serve.
#ifndef _WINDOWS_

// Dialog results every dialog shares.
inline constexpr int IDOK = 1; // the default button of a dialog; Enter
inline constexpr int IDCANCEL = 2; // Escape and the close box

// Kinds of size change (OnSize's nType).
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

// ShowWindow's commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

#endif // _WINDOWS_
