// The progress window on Win32: a small window of its own class owned by
// the transform's window, with the file's name, a progress bar, a line of
// text and Cancel; its keys go through the dialog manager (Escape is
// IDCANCEL, Enter nothing).
#include "window/ProgressWindow.h"

#include "l10n/Translate.h"
#include "window/CWinApp.h"
#include "window/win32/DialogHost.h"

#include <stdexcept>

namespace {

constexpr wchar_t kProgressClass[] = L"BrindlewickProgress";
constexpr int kNameId = 100, kBarId = 101, kTextId = 102;

} // namespace

class ProgressPane {
public:
    ProgressPane(ProgressWindow &window, HWND owner, std::string_view fileName, std::string_view text);
    ~ProgressPane();
    HWND m_hWnd = nullptr;

    // Hides the window; if it was active, its owner is enabled and takes
    // the activation.
    void Hide();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    ProgressWindow &m_window;
};

ProgressPane::ProgressPane(
    ProgressWindow &window, HWND owner, std::string_view fileName, std::string_view text)
    : m_window(window)
{
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ProgramModule();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kProgressClass;
        return RegisterClassExW(&windowClass);
    }();
    (void)registered;
    // Laid out in the owner's dialog units, in its font.
    RECT units { 0, 0, 200, 72 };
    HFONT font = owner ? reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0)) : nullptr;
    if (owner)
        MapDialogRect(owner, &units);
    else
        units = RECT { 0, 0, 300, 117 };
    const auto x = [&](int dlu) { return MulDiv(dlu, units.right, 200); };
    const auto y = [&](int dlu) { return MulDiv(dlu, units.bottom, 72); };
    RECT frame { 0, 0, units.right, units.bottom };
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    m_hWnd = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kProgressClass,
        WideText(CWinApp::AppName()).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
        frame.bottom - frame.top, owner, nullptr, ProgramModule(), nullptr);
    if (!m_hWnd)
        throw std::runtime_error("no progress window");
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // No Maximize, Size or Restore for a window of fixed size.
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
        DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
        DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
    }
    const auto child = [&](const wchar_t *cls, const std::wstring &text, DWORD childStyle, int id, int cx,
                           int cy, int cw, int ch) {
        HWND control
            = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | childStyle, x(cx), y(cy), x(cw),
                y(ch), m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramModule(), nullptr);
        if (font)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    child(L"Static", WideText(fileName), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kNameId, 7, 7, 186, 9);
    HWND bar = child(PROGRESS_CLASSW, L"", 0, kBarId, 7, 20, 186, 11);
    SendMessageW(bar, PBM_SETRANGE32, 0, ProgressWindow::kBarRange);
    child(L"Static", WideText(text), SS_LEFT | SS_NOPREFIX, kTextId, 7, 35, 186, 9);
    HWND cancel
        = child(L"Button", WideText(Tr("&Cancel")), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 75, 51, 50, 14);
    DialogWindow::CenterWindow(m_hWnd, owner);
    SetFocus(cancel);
}

ProgressPane::~ProgressPane()
{
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    Hide();
    DestroyWindow(m_hWnd);
}

void ProgressPane::Hide()
{
    if (!IsWindowVisible(m_hWnd))
        return;
    // Windows activates another window when the active one goes, and a
    // disabled owner cannot be it: the keyboard would stay with no window of
    // ours (and X with the window gone). So the owner is enabled first, and
    // stays so: the window manager hands it the focus a moment later, which
    // Wine refuses a disabled window. The progress window goes only as the
    // input block ends, which still drops the input that came meanwhile. A
    // window the user left for another program's hands nothing back.
    HWND owner = GetWindow(m_hWnd, GW_OWNER);
    const bool handBack = owner && GetForegroundWindow() == m_hWnd && !IsWindowEnabled(owner);
    if (handBack)
        EnableWindow(owner, TRUE);
    ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT CALLBACK ProgressPane::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<ProgressPane *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // Cancel, Space on it, Alt+C and Escape; Enter (IDOK) does nothing.
        if (self && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED)
            self->m_window.m_bCancelled = true;
        return 0;
    case WM_CLOSE:
        // The close box cancels; the window stays until its owner closes it.
        if (self)
            self->m_window.m_bCancelled = true;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

ProgressWindow::ProgressWindow(const CDialog &owner, std::string_view fileName, std::string_view text)
    : m_pPane(std::make_unique<ProgressPane>(*this, owner.Window().GetSafeHwnd(), fileName, text))
{
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::SetBar(int permille, std::string_view text)
{
    SendMessageW(GetDlgItem(m_pPane->m_hWnd, kBarId), PBM_SETPOS, static_cast<WPARAM>(permille), 0);
    SetWindowTextW(GetDlgItem(m_pPane->m_hWnd, kTextId), WideText(text).c_str());
}

void ProgressWindow::ShowWindow(bool show)
{
    if (!show) {
        m_pPane->Hide();
        return;
    }
    ::ShowWindow(m_pPane->m_hWnd, SW_SHOW);
    SetForegroundWindow(m_pPane->m_hWnd);
}
