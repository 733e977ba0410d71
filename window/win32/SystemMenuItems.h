// The window's own system menu: one item of the program's at its end, and
// the command test for WM_SYSCOMMAND, whose low four bits the system uses
// for itself.
#pragma once

#include "window/win32/WinApi.h"

#include <initializer_list>
#include <string>

class SystemMenuItems {
public:
    // Appends a separator and a text item (UTF-8; "&" marks the access key)
    // with command id to window's system menu. Nothing when the window has
    // none or the text is empty; whether the item was added.
    static bool AppendItem(HWND window, UINT id, const std::string &text);
    // Disables and grays the items at these positions (from 0).
    static void GrayItems(HWND window, std::initializer_list<UINT> positions);
    // Whether a WM_SYSCOMMAND's wParam is the command id.
    static bool IsCommand(WPARAM wParam, UINT id) { return (wParam & 0xFFF0) == id; }
};
