#include "window/win32/OpenFilePicker.h"

#include "files/win32/WideNames.h"

#include <algorithm>
#include <vector>

namespace {

// Room for a long path: the names the system takes beyond MAX_PATH.
constexpr std::size_t kPathRoom = 32768;

// The filter as the dialog takes it: pairs of NUL-ended texts, a second NUL
// after the last.
std::wstring FilterText(const std::vector<OpenFilePicker::Filter> &filters)
{
    std::wstring text;
    for (const auto &[shown, patterns] : filters) {
        text += WideName(shown);
        text += L'\0';
        text += WideName(patterns);
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// The default extension without its dot, as the dialog wants it; a "*"
// names none.
std::wstring DefaultExtension(const std::string &extension)
{
    std::wstring wide = WideName(extension);
    const std::size_t dot = wide.rfind(L'.');
    if (dot != std::wstring::npos)
        wide.erase(0, dot + 1);
    if (wide == L"*")
        wide.clear();
    return wide;
}

} // namespace

std::optional<std::string> OpenFilePicker::Run(HWND owner) const
{
    std::vector<wchar_t> file(kPathRoom, L'\0');
    const std::wstring name = WideName(m_strFileName);
    name.copy(file.data(), std::min(name.size(), kPathRoom - 1));
    const std::wstring filter = FilterText(m_filters);
    const std::wstring folder = WideName(m_strInitialFolder);
    const std::wstring extension = DefaultExtension(m_strDefaultExtension);

    OPENFILENAMEW ofn {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = m_filters.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // A typed name need not exist, and the read-only box is shown.
    ofn.Flags = OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn))
        return std::nullopt;
    return NarrowName(file.data());
}
