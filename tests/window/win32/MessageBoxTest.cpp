#include "window/win32/ShowMessageBox.h"

#include "files/win32/WideNames.h"
#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

namespace {

// The text control of a message box.
constexpr int kBoxText = 0xFFFF;

struct BoxCase {
    const char *name;
    std::string text;
    std::string caption;
    UINT flags;
    LPCWSTR icon;
    int press;
};

class MessageBoxes : public testing::TestWithParam<BoxCase> { };

// What the box showed when it came up, and the button then pressed.
struct Seen {
    HWND owner = nullptr;
    int press = IDOK;
    bool seen = false;
    bool ownerEnabled = true;
    std::wstring text;
    std::wstring caption;
    HICON icon = nullptr;
};
Seen *s_seen = nullptr;

// The box's activation, caught on this thread: the box is made and filled.
LRESULT CALLBACK WatchBox(int code, WPARAM wParam, LPARAM lParam)
{
    const auto box = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && s_seen && !s_seen->seen && GetWindow(box, GW_OWNER) == s_seen->owner) {
        s_seen->seen = true;
        s_seen->ownerEnabled = IsWindowEnabled(s_seen->owner);
        s_seen->text = WindowText(GetDlgItem(box, kBoxText));
        s_seen->caption = WindowText(box);
        // The one static control that holds an icon.
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (auto shown = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)))
                s_seen->icon = shown;
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(s_seen->press, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_P(MessageBoxes, ShowsTextCaptionAndIconOwnedByTheWindow)
{
    const BoxCase &c = GetParam();
    TestDialog owner;
    HWND window = owner.Create(nullptr);
    ASSERT_NE(window, nullptr);
    Seen seen;
    seen.owner = window;
    seen.press = c.press;
    s_seen = &seen;
    HHOOK hook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);

    const int answer = ShowMessageBox(window, c.text, c.caption, c.flags);
    UnhookWindowsHookEx(hook);
    s_seen = nullptr;

    EXPECT_EQ(answer, c.press);
    ASSERT_TRUE(seen.seen);
    EXPECT_FALSE(seen.ownerEnabled) << "the owner took input while its box was up";
    EXPECT_EQ(seen.text, WideName(c.text));
    EXPECT_EQ(seen.caption, WideName(c.caption));
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, c.icon));
    EXPECT_TRUE(IsWindowEnabled(window));
}

const BoxCase kBoxes[] = {
    { "Exclamation", "The source file cannot be opened.", "brindlewick", MB_OK | MB_ICONEXCLAMATION,
        IDI_EXCLAMATION, IDOK },
    { "StopWithWideText",
        "Gr\xC3\xB6\xC3\x9F"
        "e \xE2\x98\x83 \xF0\x9D\x84\x9E",
        "\xC3\xA4 caption", MB_OK | MB_ICONSTOP, IDI_HAND, IDOK },
    { "QuestionAnsweredNo", "Go on?", "Brindlewick", MB_YESNO | MB_ICONQUESTION, IDI_QUESTION, IDNO },
};

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxes, testing::ValuesIn(kBoxes),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
