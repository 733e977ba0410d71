// Files dropped on a window from Explorer: the window says it takes them,
// and WM_DROPFILES hands over a drop whose names are read here, each as
// WTF-8.
#pragma once

#include "window/win32/WinApi.h"

#include <string>
#include <vector>

class FileDrops {
public:
    // From now on window receives WM_DROPFILES.
    static void Accept(HWND window);
    // The names in the drop of a WM_DROPFILES (its wParam), in their order;
    // the drop is released.
    static std::vector<std::string> Take(HDROP drop);
};
