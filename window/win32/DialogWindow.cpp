/*
 * Binds a dialog window to its C++ object for as long as the window lives. DoModal and Create pass
 * the object as creation parameter, DialogProc stores it in the window at WM_INITDIALOG, and later
 * messages go through Dispatch to the virtual handlers. m_hWnd is set from WM_INITDIALOG until
 * WM_NCDESTROY, and m_bModal decides how EndDialog closes the window.
 */
#include "window/win32/DialogWindow.h"

#include <algorithm>

DialogWindow::DialogWindow(HINSTANCE instance, int templateId)
    : m_hInstance(instance)
    , m_nTemplate(templateId)
{
}

DialogWindow::~DialogWindow()
{
    // The derived part is already gone here, so messages sent during this destruction reach
    // DialogWindow's own handlers, not the overrides.
    if (m_hWnd && !m_bModal)
        DestroyWindow(m_hWnd);
}

INT_PTR DialogWindow::DoModal(HWND owner)
{
    // Set before the call, because OnInitDialog runs inside it and may already call EndDialog,
    // which reads the flag.
    m_bModal = true;
    const INT_PTR result = DialogBoxParamW(
        m_hInstance, MAKEINTRESOURCEW(m_nTemplate), owner, DialogProc, reinterpret_cast<LPARAM>(this));
    m_bModal = false;
    return result;
}

HWND DialogWindow::Create(HWND owner)
{
    m_bModal = false;
    return CreateDialogParamW(
        m_hInstance, MAKEINTRESOURCEW(m_nTemplate), owner, DialogProc, reinterpret_cast<LPARAM>(this));
}

void DialogWindow::EndDialog(INT_PTR result)
{
    if (!m_hWnd)
        return;
    // A modal window outlives this call until its loop ends; DestroyWindow sends WM_NCDESTROY
    // before it returns, which nulls m_hWnd.
    if (m_bModal)
        ::EndDialog(m_hWnd, result);
    else
        DestroyWindow(m_hWnd);
}

void DialogWindow::CenterWindow(HWND window, HWND over)
{
    MONITORINFO monitor {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(over ? over : window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT area = monitor.rcWork;
    RECT target = area;
    if (over && IsWindowVisible(over) && !IsIconic(over))
        GetWindowRect(over, &target);
    RECT own {};
    GetWindowRect(window, &own);
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    // Can fall outside the work area: a dialog 600 wide over a window 400 wide at 0 gives 0 + (400
    // - 600) / 2 = -100.
    LONG left = target.left + (target.right - target.left - width) / 2;
    LONG top = target.top + (target.bottom - target.top - height) / 2;
    // A window larger than the work area keeps its top left corner on it,
    // where its caption can be reached.
    left = std::max(area.left, std::min(left, area.right - width));
    top = std::max(area.top, std::min(top, area.bottom - height));
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL DialogWindow::OnInitDialog()
{
    CenterWindow(m_hWnd, GetWindow(m_hWnd, GW_OWNER));
    return TRUE;
}

void DialogWindow::OnOK()
{
    EndDialog(IDOK);
}

void DialogWindow::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool DialogWindow::OnCommand(int, int, HWND)
{
    return false;
}

bool DialogWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT *)
{
    return false;
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *self = reinterpret_cast<DialogWindow *>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        return self->OnInitDialog();
    }
    // Messages before WM_INITDIALOG (WM_SETFONT, the frame's) find no
    // object yet: the dialog manager's defaults take them.
    auto *self = reinterpret_cast<DialogWindow *>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
        return FALSE;
    // The window's last message: with both links cut, the destructor does not destroy the window
    // again.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_hWnd = nullptr;
        return FALSE;
    }
    return self->Dispatch(message, wParam, lParam);
}

INT_PTR DialogWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnMessage(message, wParam, lParam, &result)) {
        SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const auto control = reinterpret_cast<HWND>(lParam);
    // Enter and Escape send these ids with code 0, which is BN_CLICKED, even without such a
    // button.
    if (id == IDOK && code == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return OnCommand(id, code, control) ? TRUE : FALSE;
}
