// The system's window calls, as this backend includes them: <windows.h>
// first, then the shell's, the common dialogs' and the common controls'
// headers, and the A/W macros whose names the window layer's interface
// shares taken back. The backend calls the wide functions by their W names.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#undef AppendMenu
#undef GetWindowText
#undef SetWindowText
#undef SetDlgItemText
#undef GetDlgItemText
