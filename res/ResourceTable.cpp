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

// The drawing first, so that every size the pictures do not have (a 64
// pixel icon at 200 %, a large tray) is drawn from it rather than scaled
// up from a bitmap; then the 16 and 32 pixel pictures of 16 colours, used
// at exactly their sizes. Compiled in from res/icons by the Qt resource file.
constexpr std::array<std::string_view, 3> kMainFrame {
    ":/icons/brindlewick.svg",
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
