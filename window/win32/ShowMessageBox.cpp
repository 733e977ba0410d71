#include "window/win32/ShowMessageBox.h"

#include "files/win32/WideNames.h"

int ShowMessageBox(HWND owner, const std::string &text, const std::string &caption, UINT flags)
{
    const std::wstring wideText = WideName(text);
    const std::wstring wideCaption = WideName(caption);
    return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), flags);
}
