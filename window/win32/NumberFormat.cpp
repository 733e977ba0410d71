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
    // "3;0", "3;2;0": the last group is the first number.
    const std::string grouping = LocaleText(LOCALE_SGROUPING);
    format.lastGroup = 0;
    for (char c : grouping) {
        if (c < '0' || c > '9')
            break;
        format.lastGroup = format.lastGroup * 10 + (c - '0');
    }
    if (format.lastGroup == 0)
        format.groupSeparator.clear();
    return format;
}
