// The application object, the resources, message boxes, the open-file
// dialog and the message loop on Win32.
#include "window/CFileDialog.h"
#include "window/CWinApp.h"
#include "window/FileFilter.h"
#include "window/Icon.h"
#include "window/MessageLoop.h"
#include "window/ShowMessageBox.h"

#include "files/win32/WideNames.h"
#include "l10n/Translate.h"
#include "window/win32/DialogHost.h"
#include "window/win32/OpenFilePicker.h"
#include "window/win32/ShowMessageBox.h"

#include <objbase.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

CWinApp *s_pApp = nullptr;
constexpr wchar_t kProgressClass[] = L"BrindlewickProgress";

std::wstring ModulePath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring ModuleFolder()
{
    std::wstring path = ModulePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool Exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

HINSTANCE ProgramModule()
{
    return GetModuleHandleW(nullptr);
}

void HandleQueuedMessage(MSG &msg)
{
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && GetKeyState(VK_SHIFT) >= 0
        && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && !(msg.lParam & (1 << 30)) && s_pApp) {
        s_pApp->OnHelp();
        return;
    }
    if (HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr) {
        wchar_t className[32] {};
        GetClassNameW(root, className, 32);
        if ((DialogHost::IsHost(root) || std::wstring_view(className) == kProgressClass)
            && IsDialogMessageW(root, &msg))
            return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// --- The application object ---------------------------------------------

struct CWinApp::Backend { };

CWinApp::CWinApp(std::string appName)
    : m_strAppName(std::move(appName))
    , m_pBackend(std::make_unique<Backend>())
{
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    if (s_pApp == this)
        s_pApp = nullptr;
}

int CWinApp::Run(int, char **)
{
    // The names screen readers read go through COM (CWnd::SetAccessibleName).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    InitApplication();
    InitInstance();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

void CWinApp::InitApplication()
{
    // The version record is the module's resource, the texts come from the
    // catalogue main() bound and F1 is taken in the loops
    // (HandleQueuedMessage).
}

bool CWinApp::InitInstance()
{
    return false;
}

void CWinApp::OnHelp()
{
    std::wstring path = WideName(HelpFilePath());
    const std::wstring manual = WideName(ManualPath());
    if (!Exists(path) && Exists(manual))
        path = manual;
    HWND owner = GetActiveWindow();
    const auto done = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (done <= 32)
        NoHelpViewer(NarrowName(path));
}

void CWinApp::NoHelpViewer(const std::string &path)
{
    ShowMessageBox(nullptr,
        Fill(Tr("No program was found to open the help with. The manual is %1"), { FileNameText(path) }),
        MessageKind::Warning);
}

std::string CWinApp::AppName()
{
    if (s_pApp && !s_pApp->m_strAppName.empty())
        return s_pApp->m_strAppName;
    std::wstring name = ModulePath();
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    return NarrowName(name);
}

std::string CWinApp::HelpFilePath()
{
    return NarrowName(ModuleFolder() + L"\\" + WideName(AppName()) + L".HLP");
}

std::string CWinApp::ManualPath()
{
    std::wstring relative = WideName(BRINDLEWICK_MANUAL_FROM_BIN);
    for (wchar_t &c : relative) {
        if (c == L'/')
            c = L'\\';
    }
    std::wstring full(32768, L'\0');
    const std::wstring joined = ModuleFolder() + L"\\" + relative;
    full.resize(GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    return NarrowName(full.empty() ? joined : full);
}

std::vector<std::string> CWinApp::ProgramArguments(int, char **)
{
    int count = 0;
    LPWSTR *args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(NarrowName(args[i]));
    LocalFree(args);
    return out;
}

// --- Resources -------------------------------------------------------------

struct Icon::Pictures {
    HICON big = nullptr;
    HICON small = nullptr;
    ~Pictures()
    {
        if (big)
            DestroyIcon(big);
        if (small)
            DestroyIcon(small);
    }
};

Icon Icon::Load(int id)
{
    auto pictures = std::make_shared<Pictures>();
    pictures->big = static_cast<HICON>(LoadImageW(ProgramModule(), MAKEINTRESOURCEW(id), IMAGE_ICON,
        GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    pictures->small = static_cast<HICON>(LoadImageW(ProgramModule(), MAKEINTRESOURCEW(id), IMAGE_ICON,
        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!pictures->big && !pictures->small)
        return {};
    return Icon(std::move(pictures));
}

HICON IconHandle(const Icon &icon, bool big)
{
    const Icon::Pictures *pictures = icon.Get();
    if (!pictures)
        return nullptr;
    if (big)
        return pictures->big ? pictures->big : pictures->small;
    return pictures->small ? pictures->small : pictures->big;
}

std::string LoadStringResource(int id)
{
    const wchar_t *text = nullptr;
    const int length
        = LoadStringW(ProgramModule(), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return {};
    return Tr(Utf8Text(std::wstring_view(text, static_cast<std::size_t>(length))).c_str());
}

void ShowMessageBox(const CDialog *owner, std::string_view text, MessageKind kind)
{
    HWND window = owner ? owner->Window().GetSafeHwnd() : GetActiveWindow();
    ShowMessageBox(window, std::string(text), CWinApp::AppName(),
        MB_OK | (kind == MessageKind::Warning ? MB_ICONEXCLAMATION : MB_ICONSTOP));
}

// --- The open-file dialog --------------------------------------------------

namespace {

// The test hooks' next answer: a path, or nullopt for a cancel.
std::optional<std::optional<std::string>> s_nextAnswer;

} // namespace

int CFileDialog::DoModal()
{
    if (s_nextAnswer) {
        const std::optional<std::string> answer = *std::exchange(s_nextAnswer, std::nullopt);
        if (!answer)
            return IDCANCEL;
        m_strPathName = *answer;
        return IDOK;
    }
    OpenFilePicker picker;
    const FileFilter filter = ParseFileFilter(m_strFilterName, m_strFilterPattern);
    picker.m_filters = { { filter.name, PatternList(filter, ";") } };
    // A folder that is gone is the system's choice.
    if (!m_strInitialDir.empty() && Exists(WideName(m_strInitialDir)))
        picker.m_strInitialFolder = m_strInitialDir;
    picker.m_strFileName = m_strInitialName;
    const std::optional<std::string> chosen
        = picker.Run(m_pOwner ? m_pOwner->Window().GetSafeHwnd() : nullptr);
    if (!chosen)
        return IDCANCEL;
    m_strPathName = *chosen;
    return IDOK;
}

void CFileDialog::SetNextFileName(const std::string &path)
{
    s_nextAnswer = std::optional<std::string>(path);
}

void CFileDialog::SetNextCancel()
{
    s_nextAnswer = std::optional<std::string>();
}

// --- The loop --------------------------------------------------------------

void PumpMessages()
{
    MSG msg {};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        HandleQueuedMessage(msg);
    }
}

namespace {

struct TimerEntry {
    UINT_PTR id = 0;
    bool once = false;
    std::function<void()> onTimeout;
};

std::map<UINT_PTR, TimerEntry *> &Timers()
{
    static std::map<UINT_PTR, TimerEntry *> timers;
    return timers;
}

// A thread timer: it comes in whichever loop runs, a box's too.
void CALLBACK TimerCame(HWND, UINT, UINT_PTR id, DWORD)
{
    auto found = Timers().find(id);
    if (found == Timers().end()) {
        KillTimer(nullptr, id);
        return;
    }
    TimerEntry &timer = *found->second;
    // The handler may stop, restart or destroy its timer.
    std::function<void()> run = timer.onTimeout;
    if (timer.once) {
        KillTimer(nullptr, id);
        Timers().erase(found);
        timer.id = 0;
    }
    run();
}

} // namespace

struct CTimer::Backend : TimerEntry { };

CTimer::CTimer()
    : m_pBackend(std::make_unique<Backend>())
{
}

CTimer::~CTimer()
{
    Stop();
}

void CTimer::Start(int ms, std::function<void()> onTimeout)
{
    Stop();
    m_pBackend->once = false;
    m_pBackend->onTimeout = std::move(onTimeout);
    m_pBackend->id = SetTimer(nullptr, 0, static_cast<UINT>(std::max(ms, 0)), TimerCame);
    if (!m_pBackend->id)
        throw std::runtime_error("no timer");
    Timers()[m_pBackend->id] = m_pBackend.get();
}

void CTimer::StartOnce(int ms, std::function<void()> onTimeout)
{
    Start(ms, std::move(onTimeout));
    m_pBackend->once = true;
}

void CTimer::Stop()
{
    if (!m_pBackend->id)
        return;
    KillTimer(nullptr, m_pBackend->id);
    Timers().erase(m_pBackend->id);
    m_pBackend->id = 0;
}

bool CTimer::IsActive() const
{
    return m_pBackend->id != 0;
}

struct DescriptorWatch::Backend { };

DescriptorWatch::DescriptorWatch(int, std::function<void()>)
{
    // Windows has no descriptors to watch (InterruptDescriptor() is -1).
    throw std::logic_error("no descriptor watch on Windows");
}

DescriptorWatch::~DescriptorWatch() = default;

struct UserInputBlock::Backend {
    HWND owner = nullptr;
    bool wasEnabled = false;
};

UserInputBlock::UserInputBlock(const CDialog &owner)
    : m_pBackend(std::make_unique<Backend>())
{
    m_pBackend->owner = owner.Window().GetSafeHwnd();
    // A disabled window takes no input and cannot be closed; the progress
    // window it owns stays enabled.
    if (m_pBackend->owner && IsWindowEnabled(m_pBackend->owner)) {
        m_pBackend->wasEnabled = true;
        EnableWindow(m_pBackend->owner, FALSE);
    }
}

UserInputBlock::~UserInputBlock()
{
    // Input queued meanwhile goes, instead of reaching the owner now.
    MSG msg {};
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) { }
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) { }
    if (m_pBackend->wasEnabled)
        EnableWindow(m_pBackend->owner, TRUE);
}

void UserInputBlock::Except(const ProgressWindow *) { }
