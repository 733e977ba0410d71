#include "window/win32/TrayIcon.h"

#include "tests/window/win32/DesktopTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr UINT kIconId = 128;
constexpr UINT kTrayNotify = WM_USER + 47;

// Whether the shell holds the window's icon: it changes only an icon it has.
bool ShellHasIcon(HWND window)
{
    NOTIFYICONDATAW nid {};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = kIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

// A window with its tray icon, the icon's messages handed to it.
class TrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dialog.onMessage = [this](UINT m, WPARAM w, LPARAM l, LRESULT *) {
            return m_tray && m_tray->HandleMessage(m, w, l);
        };
        window = m_dialog.Create(nullptr);
        ASSERT_NE(window, nullptr);
        m_tray = std::make_unique<TrayIcon>(
            window, kIconId, kTrayNotify, LoadIconW(nullptr, IDI_APPLICATION), "Brindlewick v1.0");
    }
    void TearDown() override { m_tray.reset(); }

    TrayIcon &tray() { return *m_tray; }
    HWND window = nullptr;

private:
    TestDialog m_dialog;
    std::unique_ptr<TrayIcon> m_tray;
};

TEST_F(TrayTest, MinimizeHidesTheWindowBehindTheIcon)
{
    ASSERT_TRUE(tray().MinimizeToTray());
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(tray().IsShown());
    EXPECT_TRUE(ShellHasIcon(window));
}

TEST_F(TrayTest, LeftReleaseBringsTheWindowBackAndTheIconGoes)
{
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(tray().MinimizeToTray());
    SendMessageW(window, kTrayNotify, kIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_FALSE(tray().IsShown());
    EXPECT_FALSE(ShellHasIcon(window));
    // The second release of a double click finds nothing to do.
    SendMessageW(window, kTrayNotify, kIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(ShellHasIcon(window));
}

class TrayOtherMouse : public TrayTest, public testing::WithParamInterface<UINT> { };

TEST_P(TrayOtherMouse, LeavesTheWindowInTheTray)
{
    ASSERT_TRUE(tray().MinimizeToTray());
    SendMessageW(window, kTrayNotify, kIconId, GetParam());
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(ShellHasIcon(window));
}

INSTANTIATE_TEST_SUITE_P(Messages, TrayOtherMouse,
    testing::Values(WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
        WM_MBUTTONUP, WM_CONTEXTMENU));

// Explorer's restart: the shell has lost the icon and says so to every
// top-level window.
TEST_F(TrayTest, ShellsRestartBringsTheIconBackWhileInTheTray)
{
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(tray().MinimizeToTray());
    NOTIFYICONDATAW lost {};
    lost.cbSize = sizeof lost;
    lost.hWnd = window;
    lost.uID = kIconId;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
    ASSERT_FALSE(ShellHasIcon(window));

    SendMessageW(window, taskbarCreated, 0, 0);
    EXPECT_TRUE(ShellHasIcon(window));
    SendMessageW(window, kTrayNotify, kIconId, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(ShellHasIcon(window));
}

TEST_F(TrayTest, ShellsRestartAddsNoIconToAShownWindow)
{
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_FALSE(ShellHasIcon(window));
    EXPECT_FALSE(tray().IsShown());
}

// The shell refuses a second icon of the same window and id.
TEST_F(TrayTest, RefusedIconLeavesTheWindowShown)
{
    TrayIcon first(window, kIconId, kTrayNotify, LoadIconW(nullptr, IDI_APPLICATION), "first");
    ASSERT_TRUE(first.Add());
    EXPECT_FALSE(tray().MinimizeToTray());
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(tray().IsShown());
}

TEST_F(TrayTest, IconGoesWithItsObject)
{
    {
        TrayIcon icon(window, kIconId, kTrayNotify, LoadIconW(nullptr, IDI_APPLICATION), "Brindlewick v1.0");
        ASSERT_TRUE(icon.Add());
        ASSERT_TRUE(ShellHasIcon(window));
    }
    EXPECT_FALSE(ShellHasIcon(window));
}

} // namespace
