// Templates and strings that the program's own do not hold yet, written as
// a resource script by the same writer and read back by the same test: each
// control class and style, texts with what a resource script must escape
// or take in its code page, a dialog without a font or a caption, strings
// in more than one block of the string table.
#include "res/VersionInfo.h"
#include "window/DialogTemplate.h"
#include "window/ResourceTable.h"
#include "window/VersionRecord.h"

#include <array>

namespace {

using namespace DialogStyle;
using namespace ControlStyle;
using C = ControlClass;

constexpr std::array kEveryControl {
    ControlTemplate { C::PushButton, 1001, "Say \"yes\"", 1, 2, 30, 14, TabStop },
    ControlTemplate { C::DefPushButton, 1, "&OK", 40, 2, 30, 14, TabStop | Group },
    ControlTemplate { C::LeftText, -1, "C:\\new\\NetTemp.dat\tand\nmore", 1, 20, 80, 16, 0 },
    ControlTemplate { C::GroupBox, -1, "Grüße, 日本語, ١٢٣", 0, 0, 120, 60, 0 },
    ControlTemplate { C::Edit, 1002, {}, 1, 40, 60, 12, TabStop | Border | Password },
    ControlTemplate { C::Edit, 1003, "plain", 70, 40, 40, 12, Border },
    ControlTemplate { C::Icon, -1, {}, 90, 2, 21, 20, 0, 128 },
    ControlTemplate { C::LeftText, 1004, "100 % \"\" '' ;,", 1, 60, 100, 8, Group },
};

constexpr std::array kBare {
    ControlTemplate { C::PushButton, 2, "Cancel", 1, 1, 40, 14, 0 },
};

constexpr std::array kTemplates {
    DialogTemplate { 200, "A \"quoted\" caption, ü", "MS Shell Dlg", 9, 3, 4, 130, 70,
        Popup | Visible | Caption | SysMenu | MinimizeBox | ModalFrame | SetFont | AppWindow, kEveryControl },
    DialogTemplate { 0xFFFF, {}, {}, 0, 0, 0, 50, 20, Popup, kBare },
};

struct StringEntry {
    int id;
    std::string_view text;
};

constexpr std::array kStrings {
    StringEntry { 1, "first" },
    StringEntry { 15, "a \"quote\" and a \\ back" },
    StringEntry { 16, "next block" },
    StringEntry { 4097, "Ünïcödé ✓" },
    StringEntry { 0xFFFF, "last" },
};

} // namespace

const DialogTemplate *FindDialogTemplate(int id)
{
    for (const DialogTemplate &t : kTemplates) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

std::string_view LoadResourceString(int id)
{
    for (const StringEntry &s : kStrings) {
        if (s.id == id)
            return s.text;
    }
    return {};
}

std::span<const std::string_view> IconPictures(int)
{
    return {};
}

const VersionRecord &ProgramVersion()
{
    return kVersionRecord;
}
