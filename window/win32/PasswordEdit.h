// The password field: an ES_PASSWORD edit control that takes a change only
// while the key it makes fits, counted in the bytes of the user's code page
// (CP_ACP), which is what the key is made of. A change that would not fit,
// or holds a character without bytes in that code page or a control
// character, is refused whole (a paste as one) with the warning beep.
// Nothing is copied or cut out of the field, which has no context menu.
#pragma once

#include "window/win32/WinApi.h"

#include <cstddef>
#include <string_view>

class PasswordEdit {
public:
    // Takes over the edit control; limit is the key's room in bytes.
    PasswordEdit(HWND edit, std::size_t limit);
    ~PasswordEdit();
    PasswordEdit(const PasswordEdit &) = delete;
    PasswordEdit &operator=(const PasswordEdit &) = delete;

    // Writes the field's bytes and a NUL to out (room for limit + 1),
    // empties the field and wipes every copy made on the way; the count
    // of bytes.
    std::size_t ReadAndClear(char *out, std::size_t room);

    // Whether text fits limit bytes of the code page, every character
    // having bytes there and none being a control character.
    static bool Fits(std::wstring_view text, std::size_t limit);

private:
    static LRESULT CALLBACK SubclassProc(
        HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    // Whether the field's text with its selection replaced by insert fits.
    bool FitsWith(std::wstring_view insert) const;
    // Empties the field; its own buffer overwritten first.
    void Clear();

    HWND m_hWnd;
    std::size_t m_nLimit;
    wchar_t m_cPendingHigh = 0; // the first half of a pair typed as two WM_CHARs
};
