// A window's menu, as a handle the backend gives out (CDialog::GetSystemMenu):
// the window menu of the title bar on Win32, the window's context menu on
// X11, where the window manager owns the title bar's. It starts with the
// standard items (Restore, Move, Size, Minimize, Maximize, a separator,
// Close); the window may append items and gray any of them. A chosen item
// reaches the window as OnSysCommand with the item's command.
#pragma once

#include "window/WinConstants.h"

#include <string_view>

class CMenu {
public:
    CMenu() = default;
    explicit CMenu(void *handle)
        : m_hMenu(handle)
    {
    }
    explicit operator bool() const { return m_hMenu != nullptr; }

    // Appends a separator (MF_SEPARATOR) or a text item (MF_STRING) with its
    // command; MF_GRAYED and MF_DISABLED may come with either. The text may
    // mark its access key with '&'. False for anything else.
    bool AppendMenu(unsigned flags, unsigned id = 0, std::string_view text = {});

    // Enables (MF_ENABLED) or grays (MF_GRAYED, MF_DISABLED) the item with
    // command item, or at position item counted from 0 with MF_BYPOSITION.
    // Returns the item's previous MF_GRAYED and MF_DISABLED bits, -1 when
    // there is no such item.
    int EnableMenuItem(unsigned item, unsigned enable);

private:
    void *m_hMenu = nullptr;
};
