#include "window/win32/SystemMenuItems.h"

#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kAbout = 0x0010;

std::wstring ItemText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

TEST(SystemMenuItems, ItemEndsTheWindowsOwnMenuAfterASeparator)
{
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    const int before = GetMenuItemCount(menu);

    ASSERT_TRUE(SystemMenuItems::AppendItem(window, kAbout,
        "&\xC3\x9C"
        "ber Brindlewick..."));

    menu = GetSystemMenu(window, FALSE);
    ASSERT_EQ(GetMenuItemCount(menu), before + 2);
    EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(before), MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(menu, before + 1), kAbout);
    EXPECT_EQ(ItemText(menu, before + 1), L"&\u00DCber Brindlewick...");
    // The window's own copy: a reset menu would have lost the item.
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(window, FALSE)), before + 2);
}

TEST(SystemMenuItems, NothingWithoutAMenuOrAText)
{
    TestDialog plain(IDD_PLAIN);
    HWND bare = plain.Create(nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(GetSystemMenu(bare, FALSE), nullptr) << "the plain dialog has a system menu";
    EXPECT_FALSE(SystemMenuItems::AppendItem(bare, kAbout, "&About"));

    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    const int before = GetMenuItemCount(GetSystemMenu(window, FALSE));
    EXPECT_FALSE(SystemMenuItems::AppendItem(window, kAbout, ""));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(window, FALSE)), before);
}

TEST(SystemMenuItems, GraysTheItemsAtThePositionsOnly)
{
    TestDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_GE(GetMenuItemCount(menu), 5);
    const UINT grayed = MF_DISABLED | MF_GRAYED;
    const bool wasGray1 = GetMenuState(menu, 1, MF_BYPOSITION) & grayed;
    const bool wasGray3 = GetMenuState(menu, 3, MF_BYPOSITION) & grayed;

    SystemMenuItems::GrayItems(window, { 2, 4 });

    menu = GetSystemMenu(window, FALSE);
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION) & grayed, grayed);
    EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION) & grayed, grayed);
    EXPECT_EQ(static_cast<bool>(GetMenuState(menu, 1, MF_BYPOSITION) & grayed), wasGray1);
    EXPECT_EQ(static_cast<bool>(GetMenuState(menu, 3, MF_BYPOSITION) & grayed), wasGray3);
}

struct CommandCase {
    const char *name;
    WPARAM command;
    bool about;
};

class SystemCommand : public testing::TestWithParam<CommandCase> { };

// The window's WM_SYSCOMMAND as a program's handler takes it: its own item,
// whatever the system put in the low four bits; the rest to the default.
TEST_P(SystemCommand, OwnItemWithAnyLowBitsOthersToTheDefault)
{
    TestDialog dialog;
    int abouts = 0;
    dialog.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT *) {
        if (m != WM_SYSCOMMAND || !SystemMenuItems::IsCommand(w, kAbout))
            return false;
        ++abouts;
        return true;
    };
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_SYSCOMMAND, GetParam().command, 0);
    EXPECT_EQ(abouts, GetParam().about ? 1 : 0);
}

const CommandCase kCommands[] = {
    { "Item", kAbout, true },
    { "ItemWithLowBits", kAbout | 0x3, true },
    { "ItemWithAllLowBits", kAbout | 0xF, true },
    { "NextCommand", kAbout + 0x10, false },
    { "Move", SC_MOVE, false },
    { "Minimize", SC_MINIMIZE, false },
};

INSTANTIATE_TEST_SUITE_P(Commands, SystemCommand, testing::ValuesIn(kCommands),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SystemCommand, CloseStillEndsTheDialog)
{
    TestDialog dialog;
    dialog.onMessage = [&](UINT m, WPARAM w, LPARAM, LRESULT *) {
        return m == WM_SYSCOMMAND && SystemMenuItems::IsCommand(w, kAbout);
    };
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The dialog manager posts the close on as IDCANCEL.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
}

} // namespace
