#include "window/win32/PasswordEdit.h"

#include "files/SecretWipe.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kSubclassId = 1;

// A buffer of the field's text that is wiped when it goes.
class SecretText {
public:
    explicit SecretText(std::size_t length)
        : m_text(length + 1, L'\0')
    {
    }
    ~SecretText() { WipeSecret(m_text.data(), m_text.size() * sizeof(wchar_t)); }
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    wchar_t *data() { return m_text.data(); }
    std::vector<wchar_t> &buffer() { return m_text; }

private:
    std::vector<wchar_t> m_text;
};

bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// The clipboard's text, wiped with the object; empty when there is none.
void ReadClipboard(HWND owner, std::vector<wchar_t> &out)
{
    if (!OpenClipboard(owner))
        return;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *text = static_cast<const wchar_t *>(GlobalLock(data))) {
            const std::size_t size = GlobalSize(data) / sizeof(wchar_t);
            const std::size_t length = std::find(text, text + size, L'\0') - text;
            out.reserve(length);
            out.assign(text, text + length);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
}

} // namespace

PasswordEdit::PasswordEdit(HWND edit, std::size_t limit)
    : m_hWnd(edit)
    , m_nLimit(limit)
{
    SetWindowSubclass(m_hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

PasswordEdit::~PasswordEdit()
{
    if (IsWindow(m_hWnd))
        RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
}

bool PasswordEdit::Fits(std::wstring_view text, std::size_t limit)
{
    if (std::any_of(text.begin(), text.end(), IsControl))
        return false;
    if (text.empty())
        return true;
    // A character of the code page's own, not a best fit, and none that
    // it has no bytes for.
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(
        CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
    if (size <= 0 || lost)
        return false;
    return static_cast<std::size_t>(size) <= limit;
}

bool PasswordEdit::FitsWith(std::wstring_view insert) const
{
    const int length = GetWindowTextLengthW(m_hWnd);
    SecretText text(static_cast<std::size_t>(length));
    GetWindowTextW(m_hWnd, text.data(), length + 1);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    start = std::min<DWORD>(start, static_cast<DWORD>(length));
    end = std::clamp<DWORD>(end, start, static_cast<DWORD>(length));
    // Built in a buffer reserved once: one that grew would leave copies.
    SecretText changed(static_cast<std::size_t>(length) + insert.size());
    std::vector<wchar_t> &out = changed.buffer();
    std::size_t at = 0;
    for (DWORD i = 0; i < start; ++i)
        out[at++] = text.data()[i];
    for (const wchar_t c : insert)
        out[at++] = c;
    for (DWORD i = end; i < static_cast<DWORD>(length); ++i)
        out[at++] = text.data()[i];
    return Fits(std::wstring_view(out.data(), at), m_nLimit);
}

void PasswordEdit::Clear()
{
    // The same number of characters first, so that the control's buffer,
    // which does not shrink, holds no password after.
    const int length = GetWindowTextLengthW(m_hWnd);
    if (length > 0) {
        const std::wstring filler(static_cast<std::size_t>(length), L'*');
        DefSubclassProc(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(filler.c_str()));
    }
    DefSubclassProc(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    m_cPendingHigh = 0;
}

std::size_t PasswordEdit::ReadAndClear(char *out, std::size_t room)
{
    const int length = GetWindowTextLengthW(m_hWnd);
    SecretText text(static_cast<std::size_t>(length));
    GetWindowTextW(m_hWnd, text.data(), length + 1);
    Clear();
    if (room == 0)
        return 0;
    // The field took only what fits; a text set around it is cut.
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out,
        static_cast<int>(std::min(room - 1, m_nLimit)), nullptr, nullptr);
    if (size < 0)
        size = 0;
    out[size] = '\0';
    return static_cast<std::size_t>(size);
}

LRESULT CALLBACK PasswordEdit::SubclassProc(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR selfData)
{
    auto *self = reinterpret_cast<PasswordEdit *>(selfData);
    switch (message) {
    case WM_COPY:
    case WM_CUT:
        return 0;
    case WM_KEYDOWN: {
        // The control's own clipboard keys act inside it, past the checks
        // here: Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes.
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const bool control = GetKeyState(VK_CONTROL) < 0;
        if (wParam == VK_INSERT && shift && !control) {
            SendMessageW(window, WM_PASTE, 0, 0);
            return 0;
        }
        if ((wParam == VK_INSERT && control) || (wParam == VK_DELETE && shift))
            return 0;
        break;
    }
    case WM_CONTEXTMENU:
        // Its Copy, Cut and Paste too.
        return 0;
    case WM_IME_CHAR:
        // An input method's character, which a control may insert itself:
        // taken as typed.
        message = WM_CHAR;
        [[fallthrough]];
    case WM_CHAR: {
        const auto c = static_cast<wchar_t>(wParam);
        // Ctrl+C and Ctrl+X, whatever the control makes of them.
        if (c == 0x03 || c == 0x18)
            return 0;
        // Backspace, Ctrl+V and the rest: the control's own.
        if (c < 0x20 || c == 0x7F)
            break;
        if (IS_HIGH_SURROGATE(c)) {
            self->m_cPendingHigh = c;
            return 0;
        }
        wchar_t typed[2] = { c, 0 };
        std::size_t count = 1;
        if (IS_LOW_SURROGATE(c) && self->m_cPendingHigh) {
            typed[0] = self->m_cPendingHigh;
            typed[1] = c;
            count = 2;
        }
        self->m_cPendingHigh = 0;
        const bool fits = self->FitsWith(std::wstring_view(typed, count));
        if (!fits) {
            MessageBeep(MB_OK);
            return 0;
        }
        if (count == 2) {
            DefSubclassProc(window, WM_CHAR, typed[0], lParam);
        }
        return DefSubclassProc(window, WM_CHAR, typed[count - 1], lParam);
    }
    case WM_PASTE: {
        std::vector<wchar_t> pasted;
        ReadClipboard(window, pasted);
        const bool fits = self->FitsWith(std::wstring_view(pasted.data(), pasted.size()));
        WipeSecret(pasted.data(), pasted.size() * sizeof(wchar_t));
        if (!fits) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    }
    case EM_REPLACESEL: {
        const auto *text = reinterpret_cast<const wchar_t *>(lParam);
        if (text && !self->FitsWith(text)) {
            MessageBeep(MB_OK);
            return 0;
        }
        break;
    }
    case WM_SETTEXT: {
        const auto *text = reinterpret_cast<const wchar_t *>(lParam);
        if (text && !Fits(text, self->m_nLimit)) {
            MessageBeep(MB_OK);
            return FALSE;
        }
        self->m_cPendingHigh = 0;
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
