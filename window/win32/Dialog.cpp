// CDialog on Win32: the window is made from the dialog resource with the
// template's id when the dialog first shows (DoModal, Create), and a modal
// run is a message loop of the dialog's own, with the owner disabled, so
// that a window hidden in the tray keeps its run.
#include "window/CDialog.h"

#include "l10n/Translate.h"
#include "window/CMenu.h"
#include "window/win32/DialogHost.h"
#include "window/win32/FileDrops.h"
#include "window/win32/SessionEnd.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr wchar_t kHostProperty[] = L"Brindlewick.Dialog";

// The program's top-level dialogs, message boxes and the file dialog
// included (the dialog manager's class), owned by owner: nearest first.
struct OwnedSearch {
    HWND owner;
    std::vector<std::pair<int, HWND>> found; // depth, window
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM lParam)
{
    auto &search = *reinterpret_cast<OwnedSearch *>(lParam);
    wchar_t className[16] {};
    GetClassNameW(window, className, 16);
    if (window == search.owner || std::wstring_view(className) != L"#32770")
        return TRUE;
    int depth = 0;
    for (HWND up = GetWindow(window, GW_OWNER); up; up = GetWindow(up, GW_OWNER)) {
        ++depth;
        if (up == search.owner) {
            search.found.emplace_back(depth, window);
            break;
        }
    }
    return TRUE;
}

// The dialog manager made the window with the resource's texts, which are
// the English of the template and so the catalogue's ids: each is shown in
// the user's language, its '&' where the translation puts it.
void ShowInTheLanguage(HWND window, const DialogTemplate &dialog)
{
    if (!dialog.caption.empty())
        SetWindowTextW(window, WideText(TrText(dialog.caption)).c_str());
    // The controls are the window's children in the template's order; one
    // with another id than its entry's means the resource is not this
    // template, and its texts are left alone.
    HWND control = GetWindow(window, GW_CHILD);
    for (const ControlTemplate &c : dialog.controls) {
        if (!control || GetDlgCtrlID(control) != c.id)
            return;
        // An icon control's text is its icon's resource number.
        if (c.kind != ControlClass::Icon && !c.text.empty())
            SetWindowTextW(control, WideText(TrText(c.text)).c_str());
        control = GetWindow(control, GW_HWNDNEXT);
    }
}

} // namespace

DialogHost::DialogHost(CDialog &dialog)
    : DialogWindow(ProgramModule(), dialog.Template().id)
    , m_dialog(dialog)
{
}

DialogHost::~DialogHost() = default;

bool DialogHost::IsHost(HWND window)
{
    return window && GetPropW(window, kHostProperty) != nullptr;
}

DialogHost *DialogHost::Of(HWND window)
{
    for (HWND at = window; at; at = GetParent(at)) {
        if (IsHost(at))
            return static_cast<DialogHost *>(
                reinterpret_cast<DialogWindow *>(GetWindowLongPtrW(at, DWLP_USER)));
        if (!(GetWindowLongPtrW(at, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

BOOL DialogHost::OnInitDialog()
{
    SetPropW(GetSafeHwnd(), kHostProperty, reinterpret_cast<HANDLE>(1));
    ShowInTheLanguage(GetSafeHwnd(), m_dialog.Template());
    DialogWindow::OnInitDialog();
    if (m_bAcceptFiles)
        FileDrops::Accept(GetSafeHwnd());
    if (!m_strAlert.empty())
        SetWindowTextW(GetSafeHwnd(), m_strAlert.c_str());
    bool focusFirst = true;
    m_dialog.Dispatch([&] { focusFirst = m_dialog.OnInitDialog(); });
    m_bInitialised = true;
    return focusFirst ? TRUE : FALSE;
}

bool DialogHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    *result = 0;
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // A button, Enter (IDOK), Escape (IDCANCEL) or an accelerator.
        if (code != BN_CLICKED && code != 1)
            return false;
        m_dialog.Dispatch([&] { m_dialog.OnCommand(id); });
        return true;
    }
    case WM_CLOSE:
        // The close box and Alt+F4, as Escape.
        m_dialog.Dispatch([&] { m_dialog.OnCommand(IDCANCEL); });
        return true;
    case WM_SYSCOMMAND: {
        m_bPassOn = false;
        m_dialog.Dispatch([&] { m_dialog.OnSysCommand(static_cast<unsigned>(wParam)); });
        // The standard commands are the system's (CDialog::OnSysCommand).
        return !std::exchange(m_bPassOn, false);
    }
    case WM_SIZE:
        if (m_bInitialised
            && (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED || wParam == SIZE_RESTORED)) {
            const unsigned type = static_cast<unsigned>(wParam);
            const int cx = LOWORD(lParam), cy = HIWORD(lParam);
            m_dialog.Dispatch([&] { m_dialog.OnSize(type, cx, cy); });
        }
        return false;
    case WM_DROPFILES: {
        const std::vector<std::string> paths = FileDrops::Take(reinterpret_cast<HDROP>(wParam));
        m_dialog.Dispatch([&] {
            if (m_dialog.CanDropFiles(paths))
                m_dialog.OnDropFiles(paths);
        });
        return true;
    }
    case WM_QUERYENDSESSION:
        // The session may end even during a transform: the file stays
        // whole (SessionEnd.cpp).
        *result = TRUE;
        return true;
    case WM_ENDSESSION:
        SessionEndCame(wParam != FALSE);
        // Idle, the run ends as an exit ends it, should the system not end
        // the process first; the settings were written as the file was
        // chosen. A transform stops at its next turn instead.
        if (wParam && !SessionWorkUnderWay())
            PostQuitMessage(0);
        return true;
    case kTrayMessage:
        if (LOWORD(lParam) == WM_LBUTTONUP)
            m_dialog.Dispatch([&] { m_dialog.OnTrayNotify(); });
        return true;
    default:
        return m_pTray && m_pTray->HandleMessage(message, wParam, lParam);
    }
}

CDialog::CDialog(int templateId, CDialog *owner)
    : m_template(TemplateOf(templateId))
    , m_pOwner(owner)
    , m_pWindow(std::make_unique<DialogHost>(*this))
{
}

CDialog::~CDialog()
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    host.m_pTray.reset();
    host.m_fields.clear();
    if (HWND window = host.GetSafeHwnd()) {
        RemovePropW(window, kHostProperty);
        ::DestroyWindow(window);
    }
}

void CDialog::Create()
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    if (host.GetSafeHwnd())
        return;
    HWND window = host.Create(m_pOwner ? m_pOwner->Window().GetSafeHwnd() : nullptr);
    if (!window)
        throw std::runtime_error("the dialog resource " + std::to_string(m_template.id) + " made no window");
    if (!IsWindowVisible(window))
        ::ShowWindow(window, SW_SHOW);
}

int CDialog::DoModal()
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    host.m_bEnded = false;
    HWND owner = m_pOwner ? m_pOwner->Window().GetSafeHwnd() : nullptr;
    // The owner takes no input while its box runs; a disabled one stays so.
    if (owner && IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        host.m_hDisabledOwner = owner;
    }
    Create();
    HWND window = host.GetSafeHwnd();
    MSG msg {};
    bool quit = false;
    while (!host.m_bEnded && ::IsWindow(window)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            quit = true;
            break;
        }
        HandleQueuedMessage(msg);
    }
    if (HWND disabled = std::exchange(host.m_hDisabledOwner, nullptr))
        ::EnableWindow(disabled, TRUE);
    host.m_pTray.reset();
    if (::IsWindow(window)) {
        host.m_fields.clear();
        RemovePropW(window, kHostProperty);
        ::DestroyWindow(window);
    }
    host.m_bInitialised = false;
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
    return host.m_bEnded ? host.m_nResult : IDCANCEL;
}

void CDialog::EndDialog(int result)
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    host.m_nResult = result;
    host.m_bEnded = true;
    // The owner takes input again before this window goes, so that the
    // system gives it the activation and not another program's window.
    if (HWND disabled = std::exchange(host.m_hDisabledOwner, nullptr))
        ::EnableWindow(disabled, TRUE);
    if (HWND window = host.GetSafeHwnd())
        ::ShowWindow(window, SW_HIDE);
}

void CDialog::DestroyWindow()
{
    EndDialog(IDCANCEL);
}

CWnd CDialog::GetDlgItem(int id) const
{
    HWND window = m_pWindow->GetSafeHwnd();
    return CWnd(window ? ::GetDlgItem(window, id) : nullptr);
}

std::string CDialog::GetDlgItemText(int id) const
{
    return GetDlgItem(id).GetWindowText();
}

void CDialog::SetDlgItemText(int id, std::string_view text)
{
    GetDlgItem(id).SetWindowText(text);
}

void CDialog::GotoDlgCtrl(CWnd control)
{
    if (HWND window = m_pWindow->GetSafeHwnd())
        SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control.GetSafeHwnd()), TRUE);
}

CWnd CDialog::GetSafeWnd() const
{
    return CWnd(m_pWindow->GetSafeHwnd());
}

void CDialog::SetIcon(const Icon &icon)
{
    HWND window = m_pWindow->GetSafeHwnd();
    if (!window || icon.IsNull())
        return;
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(IconHandle(icon, true)));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(IconHandle(icon, false)));
}

CMenu CDialog::GetSystemMenu()
{
    HWND window = m_pWindow->GetSafeHwnd();
    return CMenu(window ? ::GetSystemMenu(window, FALSE) : nullptr);
}

std::vector<CWnd> CDialog::BoxesOver() const
{
    OwnedSearch search { m_pWindow->GetSafeHwnd(), {} };
    if (!search.owner)
        return {};
    EnumThreadWindows(GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&search));
    std::stable_sort(search.found.begin(), search.found.end(),
        [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<CWnd> boxes;
    for (const auto &[depth, window] : search.found)
        boxes.emplace_back(window);
    return boxes;
}

bool CDialog::AddTrayIcon(const Icon &icon, std::string_view tip)
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    HWND window = host.GetSafeHwnd();
    if (!window || (host.m_pTray && host.m_pTray->IsShown()))
        return false;
    host.m_pTray
        = std::make_unique<TrayIcon>(window, 1, kTrayMessage, IconHandle(icon, false), std::string(tip));
    if (!host.m_pTray->Add()) {
        host.m_pTray.reset();
        return false;
    }
    return true;
}

void CDialog::DeleteTrayIcon()
{
    static_cast<DialogHost &>(*m_pWindow).m_pTray.reset();
}

void CDialog::DragAcceptFiles()
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    host.m_bAcceptFiles = true;
    if (HWND window = host.GetSafeHwnd())
        FileDrops::Accept(window);
}

void CDialog::SetAlert(std::string_view name)
{
    auto &host = static_cast<DialogHost &>(*m_pWindow);
    host.m_strAlert = WideText(name);
    if (HWND window = host.GetSafeHwnd()) {
        SetWindowTextW(window, host.m_strAlert.c_str());
        NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, CHILDID_SELF);
    }
}

void CDialog::SendSysCommand(unsigned nID)
{
    if (HWND window = m_pWindow->GetSafeHwnd())
        SendMessageW(window, WM_SYSCOMMAND, nID, 0);
}

void CDialog::OnSysCommand(unsigned)
{
    // The system's own commands: the dialog manager carries them out once
    // the message is back with it.
    static_cast<DialogHost &>(*m_pWindow).m_bPassOn = true;
}
