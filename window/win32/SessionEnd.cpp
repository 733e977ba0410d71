// The session's end on Win32. The session may end while a file is being
// transformed: WM_QUERYENDSESSION is answered with TRUE, as the file is
// whole either way (a transform cancelled leaves the source as it was, a
// replace under way finishes), and a program that refuses only brings up
// the desktop's list of programs in the way. Once every window has
// answered WM_ENDSESSION the system ends the process, but the transform
// runs on the main thread, under the very message it would have to wait
// in. So a window of a thread of its own answers WM_ENDSESSION only once
// the work is over: the main thread stops the transform at its next turn,
// the temporary file goes, and the program ends itself.
#include "window/MessageLoop.h"

#include "window/CDialog.h"
#include "window/win32/DialogHost.h"
#include "window/win32/SessionEnd.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr wchar_t kHolderClass[] = L"BrindlewickSessionHold";
// Long enough for a replace of the largest file to flush on a slow disk;
// meanwhile the desktop shows the reason and lets the user end the program.
constexpr DWORD kHoldMs = 60000;

volatile LONG s_ending = 0;
LONG s_work = 0; // SessionWorks alive; the main thread's
HANDLE s_workOver = nullptr; // set while no SessionWork lives

LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        SessionEndCame(wParam != FALSE);
        if (wParam && s_workOver)
            WaitForSingleObject(s_workOver, kHoldMs);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI HolderThread(void *ready)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HolderProc;
    windowClass.hInstance = ProgramModule();
    windowClass.lpszClassName = kHolderClass;
    RegisterClassExW(&windowClass);
    // Hidden, but top-level: a message-only window is not asked.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kHolderClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
        ProgramModule(), nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    if (!window)
        return 1;
    MSG msg {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

// Once, on the first work: the holder's thread and window, for the rest
// of the run. Without them the session's end finds the program as it would
// without this file.
void StartHolder()
{
    static bool started = false;
    if (std::exchange(started, true))
        return;
    s_workOver = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (s_workOver && ready) {
        if (HANDLE thread = CreateThread(nullptr, 0, HolderThread, ready, 0, nullptr)) {
            WaitForSingleObject(ready, INFINITE);
            CloseHandle(thread);
        }
    }
    if (ready)
        CloseHandle(ready);
}

} // namespace

void SessionEndCame(bool ending)
{
    InterlockedExchange(&s_ending, ending ? 1 : 0);
}

bool SessionWorkUnderWay()
{
    return s_work > 0;
}

struct SessionWork::Backend {
    HWND owner = nullptr;
    bool reasonShown = false;
};

SessionWork::SessionWork(const CDialog &owner, std::string_view reason)
    : m_pBackend(std::make_unique<Backend>())
{
    StartHolder();
    if (s_work++ == 0 && s_workOver)
        ResetEvent(s_workOver);
    m_pBackend->owner = owner.Window().GetSafeHwnd();
    if (m_pBackend->owner)
        m_pBackend->reasonShown
            = ShutdownBlockReasonCreate(m_pBackend->owner, WideText(reason).c_str()) != FALSE;
}

SessionWork::~SessionWork()
{
    if (m_pBackend->reasonShown)
        ShutdownBlockReasonDestroy(m_pBackend->owner);
    if (--s_work == 0 && s_workOver)
        SetEvent(s_workOver);
}

bool SessionEnding()
{
    return InterlockedCompareExchange(&s_ending, 0, 0) != 0;
}

void EndWithSession()
{
    std::exit(0);
}
