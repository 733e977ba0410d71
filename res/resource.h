// Resource identifiers: dialog templates, controls, strings, menu commands
// and the icon. The numbers are part of the resources' identity, not just
// names: keep them as they are.
#pragma once

// IDOK, IDCANCEL and IDC_STATIC belong to every dialog.
#include "window/WinConstants.h"

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_MAIN_DIALOG = 102;
inline constexpr int IDD_READY = 131;

inline constexpr int IDC_EXIT = 1000;
inline constexpr int IDC_BROWSE = 1002;
inline constexpr int IDC_PASSWORD = 1003;
inline constexpr int IDC_PATH = 1004;

inline constexpr int IDR_MAINFRAME = 128;

inline constexpr int IDS_ABOUTBOX = 101;

inline constexpr unsigned IDM_ABOUTBOX = 0x0010; // a window-menu command: low four bits stay clear
