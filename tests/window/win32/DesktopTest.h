// What the window pieces' tests share: the test program's own dialogs, a
// modeless dialog whose messages a test may take, and the wait for a
// window state that the window manager or Wine's shell reports later.
#pragma once

#include "window/win32/DialogWindow.h"

#include "tests/window/win32/TestDialogs.h"

#include <windows.h>

#include <functional>
#include <string>

// A modeless dialog of the test program; onMessage sees every message first.
class TestDialog : public DialogWindow {
public:
    explicit TestDialog(int templateId = IDD_FORM)
        : DialogWindow(GetModuleHandleW(nullptr), templateId)
    {
    }
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT *)> onMessage;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override
    {
        return onMessage && onMessage(message, wParam, lParam, result);
    }
};

// Handles the thread's waiting messages until done() holds, for up to ten
// seconds; whether it came.
inline bool PumpUntil(const std::function<bool()> &done)
{
    const ULONGLONG end = GetTickCount64() + 10000;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

inline std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}
