/*
 * Turns on file drops for a window and copies a drop's names out before releasing it.
 */
#include "window/win32/FileDrops.h"

#include "files/win32/WideNames.h"

void FileDrops::Accept(HWND window)
{
    DragAcceptFiles(window, TRUE);
}

std::vector<std::string> FileDrops::Take(HDROP drop)
{
    std::vector<std::string> names;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Asked for its length first: a long path has no fixed bound.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length leaves out the NUL: a name of 8 characters needs 9, then is cut to the 8
        // copied.
        std::wstring name(length + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(copied);
        names.push_back(NarrowName(name));
    }
    DragFinish(drop);
    return names;
}
