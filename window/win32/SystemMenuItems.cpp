#include "window/win32/SystemMenuItems.h"

#include "files/win32/WideNames.h"

bool SystemMenuItems::AppendItem(HWND window, UINT id, const std::string &text)
{
    // The window's own copy of the menu, not a reset one.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu || text.empty())
        return false;
    const std::wstring wide = WideName(text);
    return AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) && AppendMenuW(menu, MF_STRING, id, wide.c_str());
}

void SystemMenuItems::GrayItems(HWND window, std::initializer_list<UINT> positions)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    for (const UINT position : positions)
        EnableMenuItem(menu, position, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
}
