// One running window per user on Win32: the named mutex of
// SingleInstanceLock, and a hidden window of the first start's that later
// starts hand their file to with WM_COPYDATA.
#include "window/SingleInstance.h"

#include "files/win32/WideNames.h"
#include "window/win32/DialogHost.h"
#include "window/win32/SingleInstanceLock.h"

#include <utility>
#include <vector>

namespace {

constexpr wchar_t kServerClass[] = L"BrindlewickLaterStarts";

} // namespace

// What one start holds: the lock, and in the first start also the hidden window. WM_COPYDATA
// queues a file and WM_APP delivers it, both finding the object through GWLP_USERDATA, so it must
// keep its address while the window exists.
class InstanceServer {
public:
    explicit InstanceServer(const std::string &name)
        : m_lock(name)
    {
    }
    ~InstanceServer()
    {
        // The body runs before the members are destroyed, so the window goes while the list, the
        // handler and the lock still exist.
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COPYDATA) {
            auto *self = reinterpret_cast<InstanceServer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const std::optional<std::string> file = SingleInstanceLock::Received(lParam);
            if (!self || !file)
                return FALSE;
            // The later start is answered first and ends; the file is taken
            // once the loop has control again.
            self->m_waiting.push_back(*file);
            PostMessageW(window, WM_APP, 0, 0);
            return TRUE;
        }
        if (message == WM_APP) {
            auto *self = reinterpret_cast<InstanceServer *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self && self->m_handler) {
                // The list is taken out first: a handler that runs a message loop can let another
                // file in, which then joins the emptied m_waiting, not the vector being walked.
                // With two files queued, the first WM_APP hands over both and the second finds
                // none.
                for (const std::string &file : std::exchange(self->m_waiting, {}))
                    self->m_handler(file);
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    SingleInstanceLock m_lock;
    HWND m_hWnd = nullptr;
    std::function<void(const std::string &)> m_handler;
    std::vector<std::string> m_waiting;
};

SingleInstance::SingleInstance(const std::string &name)
    : m_pServer(std::make_unique<InstanceServer>(name))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::Begin(const std::string &request, std::string *whyNot)
{
    InstanceServer &server = *m_pServer;
    if (!server.m_lock.IsFirst()) {
        if (server.m_lock.HandOver(request))
            return Start::Handed;
        if (whyNot)
            *whyNot = "a window of this program runs but did not take the file";
        return Start::NoAnswer;
    }
    // The class is registered once per process, on the first call that gets here.
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = InstanceServer::WindowProc;
        windowClass.hInstance = ProgramModule();
        windowClass.lpszClassName = kServerClass;
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
    // A top-level window, never shown, that later starts find by its mark.
    server.m_hWnd = CreateWindowExW(WS_EX_TOOLWINDOW, kServerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
        nullptr, ProgramModule(), nullptr);
    if (!server.m_hWnd) {
        if (whyNot)
            *whyNot = "no window for later starts";
        return Start::Alone;
    }
    // The pointer goes in before the mark, so a later start that finds the window by its mark also
    // reaches its server; without the pointer WindowProc answers FALSE.
    SetWindowLongPtrW(server.m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&server));
    server.m_lock.MarkWindow(server.m_hWnd);
    return Start::First;
}

void SingleInstance::OnRequested(std::function<void(const std::string &file)> handler)
{
    // Replaces any earlier handler; WindowProc calls it on the thread that ran Begin.
    m_pServer->m_handler = std::move(handler);
}
