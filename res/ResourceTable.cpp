#include "window/ResourceTable.h"

#include "l10n/Translate.h"
#include "res/VersionInfo.h"
#include "res/resource.h"
#include "window/VersionRecord.h"

#include <array>

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr std::array kStrings {
    // The window menu's item; '&' marks the access key.
    StringEntry { IDS_ABOUTBOX, TrLater("&About Brindlewick...") },
};

// The 16 and 32 pixel pictures of 16 colours, used at exactly their sizes,
// then the drawing they were made from, for every size they lack (a 64
// pixel icon at 200 %, a large tray), so that nothing is a bitmap scaled
// up. Compiled in from res/icons by the Qt resource file.
constexpr std::array<std::string_view, 3> kMainFrame {
    ":/icons/brindlewick-16.png",
    ":/icons/brindlewick-32.png",
    ":/icons/brindlewick.svg",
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

const VersionRecord &ProgramVersion()
{
    return kVersionRecord;
}
