// The user's number format on Win32: the user's locale's decimal and group
// separators and grouping (as GetNumberFormatEx writes numbers, in the
// digits 0-9).
#include "window/win32/WinApi.h"

#include "window/NumberFormat.h"

#include <string>

namespace {

// The locale's text for type as UTF-8; "" when it has none.
std::string LocaleText(LCTYPE type)
{
    wchar_t text[16] {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, 16) <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

} // namespace

NumberFormat UserNumberFormat()
{
    NumberFormat format;
    const std::string decimal = LocaleText(LOCALE_SDECIMAL);
    if (!decimal.empty())
        format.decimalSeparator = decimal;
    format.groupSeparator = LocaleText(LOCALE_STHOUSAND);
    // "3;0": threes; "3;2;0": three, then twos; "3": one group of three.
    const std::string grouping = LocaleText(LOCALE_SGROUPING);
    int sizes[3] = { 0, 0, 0 };
    int count = 0;
    for (char c : grouping) {
        if (c >= '0' && c <= '9' && count < 3)
            sizes[count] = sizes[count] * 10 + (c - '0');
        else if (c == ';')
            ++count;
    }
    format.firstGroup = sizes[0];
    if (count == 0)
        format.laterGroup = 0;
    else
        format.laterGroup = sizes[1] == 0 ? sizes[0] : sizes[1];
    if (format.firstGroup == 0)
        format.groupSeparator.clear();
    return format;
}
