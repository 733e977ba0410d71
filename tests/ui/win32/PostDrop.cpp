// Drops files on the running window as Explorer does, for the window's
// check: a WM_DROPFILES whose drop holds the names given (WTF-8 of the
// command line), posted to the window captioned CAPTION. Prints "dropped"
// once it is posted.
//
//   post_drop.exe CAPTION FILE...
#include "files/win32/WideNames.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        std::fputs("usage: post_drop CAPTION FILE...\n", stderr);
        return 2;
    }
    HWND window = FindWindowW(L"#32770", argv[1]);
    if (!window) {
        std::fputs("no such window\n", stderr);
        return 1;
    }
    // The names one after another, each ended by a NUL, a second NUL last.
    std::wstring names;
    for (int i = 2; i < argc; ++i) {
        names += argv[i];
        names += L'\0';
    }
    names += L'\0';
    const SIZE_T size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GHND, size);
    auto *files = static_cast<DROPFILES *>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(files) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(drop);
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        std::fputs("not posted\n", stderr);
        return 1;
    }
    std::puts("dropped");
    return 0;
}
