// A message box owned by a window (null for none): text and caption in
// UTF-8, the icon and buttons as MessageBoxW's MB_ flags. The button the
// user chose (IDOK, ...), or 0 when the box could not be shown.
#pragma once

#include "window/win32/WinApi.h"

#include <string>

int ShowMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT flags);
