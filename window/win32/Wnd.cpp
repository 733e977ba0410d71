// CWnd and CMenu on Win32: an HWND and an HMENU, each call the wide one of
// the same name with the text converted.
#include "window/CMenu.h"
#include "window/CWnd.h"

#include "files/SecretWipe.h"
#include "files/win32/WideNames.h"
#include "window/win32/DialogHost.h"

#include <initguid.h>

#include <oleacc.h>

#include <vector>

namespace {

HWND Handle(const CWnd &wnd)
{
    return static_cast<HWND>(wnd.GetSafeHwnd());
}

} // namespace

std::wstring WideText(std::string_view text)
{
    return WideName(std::string(text));
}

std::string Utf8Text(std::wstring_view text)
{
    std::wstring clean(text);
    // A lone surrogate has no UTF-8: it shows as the replacement character.
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const wchar_t c = clean[i];
        if (IS_HIGH_SURROGATE(c) && i + 1 < clean.size() && IS_LOW_SURROGATE(clean[i + 1]))
            ++i;
        else if (IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c))
            clean[i] = 0xFFFD;
    }
    return NarrowName(clean);
}

std::string FileNameText(std::string_view bytes)
{
    return Utf8Text(WideText(bytes));
}

std::string LocaleText(std::string_view text)
{
    // The program's messages name files as it keeps them, in WTF-8.
    return FileNameText(text);
}

void CWnd::EnableWindow(bool enable)
{
    if (HWND window = Handle(*this))
        ::EnableWindow(window, enable ? TRUE : FALSE);
}

bool CWnd::IsWindowEnabled() const
{
    HWND window = Handle(*this);
    return window && ::IsWindowEnabled(window);
}

void CWnd::SetWindowText(std::string_view text)
{
    if (HWND window = Handle(*this))
        SetWindowTextW(window, WideText(text).c_str());
}

std::string CWnd::GetWindowText() const
{
    HWND window = Handle(*this);
    if (!window)
        return {};
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8Text(text);
}

void CWnd::SetFocus()
{
    if (HWND window = Handle(*this))
        ::SetFocus(window);
}

namespace {

// The names screen readers read, set on the control's accessible object by
// the system's annotation service; without it (no COM, an old system) the
// control keeps its own name: its text, or its label's.
void Annotate(HWND window, const MSAAPROPID &property, std::string_view text)
{
    static IAccPropServices *services = [] {
        IAccPropServices *made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                IID_IAccPropServices, reinterpret_cast<void **>(&made))))
            return static_cast<IAccPropServices *>(nullptr);
        return made;
    }();
    if (!window || !services)
        return;
    const std::wstring wide = WideText(text);
    services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property, wide.c_str());
}

} // namespace

void CWnd::SetAccessibleName(std::string_view name)
{
    Annotate(Handle(*this), PROPID_ACC_NAME, name);
}

void CWnd::SetAccessibleDescription(std::string_view description)
{
    Annotate(Handle(*this), PROPID_ACC_DESCRIPTION, description);
}

void CWnd::SetToolTip(std::string_view tip)
{
    HWND window = Handle(*this);
    DialogHost *host = DialogHost::Of(window);
    if (!window || !host)
        return;
    HWND dialog = host->GetSafeHwnd();
    if (!host->m_hToolTip) {
        host->m_hToolTip
            = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, ProgramModule(), nullptr);
        SendMessageW(host->m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    // A static text lets the mouse through to its dialog unless it notifies.
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | SS_NOTIFY);
    std::wstring text = WideText(tip);
    TTTOOLINFOW info {};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = dialog;
    info.uId = reinterpret_cast<UINT_PTR>(window);
    info.lpszText = text.data();
    SendMessageW(host->m_hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(host->m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CWnd::SetShowsPath(bool path)
{
    HWND window = Handle(*this);
    if (!window)
        return;
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_ELLIPSISMASK);
    if (path)
        style |= SS_PATHELLIPSIS;
    SetWindowLongPtrW(window, GWL_STYLE, style);
    InvalidateRect(window, nullptr, TRUE);
}

void CWnd::SetLimitText(std::size_t bytes)
{
    HWND window = Handle(*this);
    DialogHost *host = DialogHost::Of(window);
    if (!window || !host)
        return;
    host->m_fields.erase(window);
    if (bytes == 0) {
        SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
        return;
    }
    // The bytes of the code page, as the key is made of them.
    host->m_fields.emplace(window, std::make_unique<PasswordEdit>(window, bytes));
}

std::string CWnd::GetLocalText(std::size_t limit) const
{
    HWND window = Handle(*this);
    if (!window)
        return {};
    DialogHost *host = DialogHost::Of(window);
    if (host) {
        if (auto field = host->m_fields.find(window); field != host->m_fields.end()) {
            const std::size_t room
                = limit ? limit + 1 : 4 * static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1;
            std::string out(room, '\0');
            out.resize(field->second->ReadAndClear(out.data(), room));
            return out;
        }
    }
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
    GetWindowTextW(window, text.data(), length + 1);
    int size = WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(
            CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), size, nullptr, nullptr);
    WipeSecret(text.data(), text.size() * sizeof(wchar_t));
    if (limit && out.size() > limit) {
        // Whole characters only.
        std::size_t keep = 0;
        for (std::size_t i = 0; i < out.size();) {
            const std::size_t next = CharNextExA(CP_ACP, out.data() + i, 0) - out.data();
            if (next > limit || next == i)
                break;
            keep = i = next;
        }
        WipeSecret(out.data() + keep, out.size() - keep);
        out.resize(keep);
    }
    return out;
}

void CWnd::ShowWindow(int nCmdShow)
{
    if (HWND window = Handle(*this))
        ::ShowWindow(window, nCmdShow);
}

bool CWnd::IsWindowVisible() const
{
    HWND window = Handle(*this);
    return window && ::IsWindowVisible(window);
}

bool CWnd::IsIconic() const
{
    HWND window = Handle(*this);
    return window && ::IsIconic(window);
}

void CWnd::SetForegroundWindow()
{
    if (HWND window = Handle(*this))
        ::SetForegroundWindow(window);
}

bool CWnd::IsDialogWindow() const
{
    return DialogHost::IsHost(Handle(*this));
}

bool CWnd::IsWindow() const
{
    HWND window = Handle(*this);
    return window && ::IsWindow(window);
}

bool CMenu::AppendMenu(unsigned flags, unsigned id, std::string_view text)
{
    HMENU menu = static_cast<HMENU>(m_hMenu);
    const unsigned kind = flags & ~(MF_GRAYED | MF_DISABLED);
    if (!menu || (kind != MF_STRING && kind != MF_SEPARATOR))
        return false;
    const std::wstring wide = WideText(text);
    return AppendMenuW(menu, flags, id, kind == MF_STRING ? wide.c_str() : nullptr) != FALSE;
}

int CMenu::EnableMenuItem(unsigned item, unsigned enable)
{
    HMENU menu = static_cast<HMENU>(m_hMenu);
    if (!menu)
        return -1;
    const UINT previous = ::EnableMenuItem(menu, item, enable);
    return previous == static_cast<UINT>(-1) ? -1 : static_cast<int>(previous & (MF_GRAYED | MF_DISABLED));
}
