// Resource identifiers: dialog templates, controls, strings, menu commands
// and the icon. The numbers are part of the resources' identity, not just
// names: keep them as they are.
//
// Read by the C++ and by the resource compiler alike, so plain #defines
// and nothing else.
#pragma once

// IDOK, IDCANCEL and IDC_STATIC belong to every dialog: the C++ has them
// from the window layer, a resource script from <windows.h> and <winres.h>.
#ifndef RC_INVOKED
#include "window/WinConstants.h"
#endif

#define IDD_ABOUTBOX 100
#define IDD_MAIN_DIALOG 102
#define IDD_READY 131

#define IDC_EXIT 1000
#define IDC_BROWSE 1002
#define IDC_PASSWORD 1003
#define IDC_PATH 1004

#define IDR_MAINFRAME 128

#define IDS_ABOUTBOX 101

// A window-menu command: its low four bits stay clear.
#define IDM_ABOUTBOX 0x0010
