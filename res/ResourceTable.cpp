#include "ResourceTable.h"

#include "resource.h"

#include <array>

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr std::array kStrings {
    // The window menu's item; '&' marks the access key.
    StringEntry { IDS_ABOUTBOX, "&About Brindlewick..." },
};

// 16 colours each; compiled in from res/icons by the Qt resource file.
constexpr std::array<std::string_view, 2> kMainFrame {
    ":/icons/brindlewick-16.png",
    ":/icons/brindlewick-32.png",
};

} // namespace

std::string_view LoadResourceString(int id)
{
    for (const StringEntry &s : kStrings) {
        if (s.id == id)
            return s.text;
    }
    return {};
}

std::span<const std::string_view> IconPictures(int id)
{
    if (id == IDR_MAINFRAME)
        return kMainFrame;
    return {};
}
